#pragma once

#include <QString>

// One recorded change of an editor: active (0) while the change is in
// effect, undone (1) once reverted. The editor's own item classes add the
// data of their change.
class MV_UndoRedoItem
{
public:
    static constexpr int Active = 0;
    static constexpr int Undone = 1;

    MV_UndoRedoItem() = default;
    virtual ~MV_UndoRedoItem();
    MV_UndoRedoItem(const MV_UndoRedoItem&) = delete;
    MV_UndoRedoItem& operator=(const MV_UndoRedoItem&) = delete;

    // The item's class name; each derived item answers its own.
    virtual QString TypeName() const;

    void SetState(int state) { m_state = state; }
    void SetChangeText(const QString& text) { m_changeText = text; }
    void SetRestoreText(const QString& text) { m_restoreText = text; }
    int State() const { return m_state; }
    const QString& ChangeText() const { return m_changeText; }
    const QString& RestoreText() const { return m_restoreText; }

private:
    int m_state = Active;
    QString m_changeText;
    QString m_restoreText;
};
