#pragma once

#include "MvAttributes.h"
#include "MvVisaTypes.h"

#include <QFunctionPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A scripted IVI engine and IviScope class driver behind the loader's seam:
// sessions by logical name, attributes by (channel, id), the engine's facts
// of each id, range tables, a transcript of the SCPI commands with scripted
// replies, and the session lock counted per thread.
class IviScopeFake
{
public:
    struct Scope
    {
        std::string logicalName;
        std::string maker = "Generic";
        std::string model = "S100";
        std::string resource = "TCPIP0::lab-scope::INSTR";
        std::vector<std::string> channels = {"CH1", "CH2", "CH3", "CH4"};
        bool simulate = true;
    };
    struct Fact
    {
        ViInt32 type = 4;
        ViInt32 flags = 0;
        bool perChannel = false;
    };

    IviScopeFake();
    ~IviScopeFake();

    // Opens the session of a scope; InitWithOptions of its name answers it.
    void AddScope(const Scope& scope);

    std::mutex mutex;
    std::map<std::string, Scope> scopes;
    std::map<ViSession, std::string> sessions;
    std::map<ViAttr, Fact> facts;
    std::map<std::pair<std::string, ViAttr>, double> numbers;
    std::map<std::pair<std::string, ViAttr>, std::string> texts;
    std::map<ViAttr, IviRangeTable*> rangeTables;
    std::map<ViAttr, ViStatus> rangeTableStatus;
    ViStatus factStatus = 0;
    std::vector<std::string> commands;
    std::map<std::string, std::vector<std::string>> replies;
    std::string lastQuery;
    std::vector<ViStatus> readStatuses;
    int reads = 0;
    std::atomic<int> opens{0};
    std::vector<std::string> calls;
    std::vector<ViSession> closed;
    std::map<std::thread::id, int> lockDepth;
    std::string triggerSource = "CH1";
    ViInt32 triggerSlope = 1;
    ViReal64 lastLevel = 0.0;
    // Run, when set, as a string attribute is read (a test's failure there).
    std::function<void()> beforeGetString;

    static IviScopeFake* current;
    static QFunctionPointer Entry(const char* name);
};
