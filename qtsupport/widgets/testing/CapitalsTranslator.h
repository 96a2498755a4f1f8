#pragma once

#include <QCoreApplication>
#include <QTranslator>

// A translation into capitals of every text, installed for the life of the
// object: a text the code keeps or compares that went through it shows up
// as changed.
class CapitalsTranslator : public QTranslator
{
public:
    CapitalsTranslator() { QCoreApplication::installTranslator(this); }

    ~CapitalsTranslator() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }

    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        return QString::fromUtf8(sourceText).toUpper();
    }
};
