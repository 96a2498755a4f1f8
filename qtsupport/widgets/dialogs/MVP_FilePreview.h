#pragma once

class QString;

// What shows a file picked in an open dialog beside its list: told the
// path of each file that becomes current.
class MVP_FilePreview
{
public:
    virtual ~MVP_FilePreview() = default;
    virtual void PreviewFile(const QString& path) = 0;
};
