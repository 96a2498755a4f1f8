#include "IC_BlockView.h"

std::optional<MVP_TracePart> IC_BlockView::FirstPart(const QByteArray& request)
{
    const MVP_TraceDataRequest view = Request(request);
    const auto group = view.IsWellFormed() ? view.FirstGroup() : std::nullopt;
    const auto parts = group ? group->Parts() : std::nullopt;
    if (!parts || parts->empty())
        return std::nullopt;
    return parts->front();
}
