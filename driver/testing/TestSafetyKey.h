#pragma once

// Releases the I/O interface's safety lock for its lifetime, as a service
// program's key does, and leaves the lock as it found it.
class TestSafetyKey
{
public:
    TestSafetyKey();
    ~TestSafetyKey();
    TestSafetyKey(const TestSafetyKey&) = delete;
    TestSafetyKey& operator=(const TestSafetyKey&) = delete;

private:
    bool m_wasOn;
};
