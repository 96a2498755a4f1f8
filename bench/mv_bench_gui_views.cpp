// The table's configured rows and the selection tree's ordered keys, each
// beside a plain Qt widget doing the same item work in the same iteration:
// the counter x_plain is the cost of one call as a multiple of the plain
// work.
#include "MV_SelectionTree.h"
#include "MV_SelectionTreeItem.h"
#include "MV_Table.h"
#include "MV_TableFunctions.h"
#include "MV_TableRowConfig.h"

#include <QApplication>
#include <QHash>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int TableRows = 1000;
constexpr int TreeServers = 10;
constexpr int TreeInstruments = 25;
constexpr int TreeChannels = 20;

using Clock = std::chrono::steady_clock;

class PairedTime
{
public:
    template <typename Work> void Ours(Work work) { m_ours += Timed(work); }
    template <typename Work> void Plain(Work work) { m_plain += Timed(work); }

    void Report(benchmark::State& state, int items) const
    {
        state.counters["x_plain"] = m_plain > 0.0 ? m_ours / m_plain : 0.0;
        state.SetItemsProcessed(state.iterations() * items);
    }

private:
    template <typename Work> static double Timed(Work work)
    {
        const Clock::time_point start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    double m_ours = 0.0;
    double m_plain = 0.0;
};

QStringList RowNames()
{
    QStringList names;
    for (int row = 0; row < TableRows; ++row) {
        names.append(QStringLiteral("row%1").arg(row));
    }
    return names;
}

void BM_TableSetRowConfigsAndShowRows(benchmark::State& state)
{
    const QStringList names = RowNames();
    MV_Table table;
    table.setColumnCount(4);
    QTableWidget plain(0, 4);
    PairedTime time;
    for (auto _ : state) {
        QList<MV_TableRowConfig*> configs;
        for (const QString& name : names) {
            configs.append(new MV_TableRowConfig(Z_String(name.toLatin1().constData())));
        }
        time.Ours([&] {
            MV_TableSetRowConfigs(table, &configs);
            MV_TableShowRows(table, names);
        });
        time.Plain([&] {
            plain.setRowCount(0);
            plain.setRowCount(TableRows);
            for (int row = 0; row < TableRows; ++row) {
                plain.setVerticalHeaderItem(row, new QTableWidgetItem(names.at(row)));
                plain.setRowHidden(row, true);
            }
            for (int row = 0; row < TableRows; ++row) {
                plain.setRowHidden(row, false);
            }
        });
        benchmark::DoNotOptimize(table.rowCount());
    }
    time.Report(state, TableRows);
}
BENCHMARK(BM_TableSetRowConfigsAndShowRows)->Unit(benchmark::kMillisecond);

void BM_TreeOrderedNames(benchmark::State& state)
{
    MV_SelectionTree tree;
    QHash<const QTreeWidgetItem*, QString> keys;
    for (int server = 0; server < TreeServers; ++server) {
        for (int instrument = 0; instrument < TreeInstruments; ++instrument) {
            QStringList entries;
            for (int channel = 0; channel < TreeChannels; ++channel) {
                entries.append(
                    QStringLiteral("s%1i%2c%3:Channel %3").arg(server).arg(instrument).arg(channel));
            }
            tree.AddItems(
                entries, QString(),
                {QStringLiteral("Server %1").arg(server), QStringLiteral("Instrument %1").arg(instrument)});
        }
    }
    for (const QString& key : tree.AllNames()) {
        keys.insert(tree.FindItem(key), key);
    }
    tree.topLevelItem(0)->setExpanded(true);
    PairedTime time;
    for (auto _ : state) {
        QStringList ordered;
        time.Ours([&] { ordered = tree.OrderedNames(false); });
        QStringList walked;
        time.Plain([&] {
            for (QTreeWidgetItemIterator item(&tree); *item != nullptr; ++item) {
                if (const auto found = keys.constFind(*item); found != keys.cend()) {
                    walked.append(found.value());
                }
            }
        });
        benchmark::DoNotOptimize(ordered.size() + walked.size());
    }
    time.Report(state, TreeServers * TreeInstruments * TreeChannels);
}
BENCHMARK(BM_TreeOrderedNames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
