#pragma once

#include <H5Ipublic.h>

#include <utility>

// An HDF5 identifier that closes itself with the close function of its
// kind (file, group, dataset, attribute, dataspace, datatype).
class MVP_Hdf5Handle
{
public:
    using Closer = herr_t (*)(hid_t);

    MVP_Hdf5Handle() = default;
    MVP_Hdf5Handle(hid_t id, Closer closer) : m_id(id), m_closer(closer) {}
    ~MVP_Hdf5Handle() { Close(); }
    MVP_Hdf5Handle(MVP_Hdf5Handle&& other) noexcept
        : m_id(std::exchange(other.m_id, -1)), m_closer(other.m_closer)
    {}
    MVP_Hdf5Handle& operator=(MVP_Hdf5Handle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_id = std::exchange(other.m_id, -1);
            m_closer = other.m_closer;
        }
        return *this;
    }
    MVP_Hdf5Handle(const MVP_Hdf5Handle&) = delete;
    MVP_Hdf5Handle& operator=(const MVP_Hdf5Handle&) = delete;

    hid_t Id() const { return m_id; }
    bool IsValid() const { return m_id >= 0; }
    void Close() { static_cast<void>(CloseChecked()); }
    // Closes now; false when HDF5 refused the close. A group or dataset of a
    // file written with eviction at close goes out to the file there, so a
    // refused close is a write that did not reach the disk.
    bool CloseChecked()
    {
        const bool closed = m_id < 0 || m_closer == nullptr || m_closer(m_id) >= 0;
        m_id = -1;
        return closed;
    }

private:
    hid_t m_id = -1;
    Closer m_closer = nullptr;
};
