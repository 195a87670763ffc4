#include "WpCategory.h"

bool WpCategory::AddChild(const WpCategory &category)
{
    if (childCount() >= MaxChildren)
        return false;
    // category may be this node itself (a category naming itself as its
    // parent): copy it before the children table changes.
    WpCategory copy = category;
    children.push_back(std::move(copy));
    return true;
}

bool WpCategory::HasChild(const WpCategory &category) const
{
    for (const WpCategory &child : children)
        if (child.parentId == category.parentId)
            return true;
    return false;
}

QString WpCategory::lineName(const QString &name)
{
    QString line = name;
    for (QChar &c : line) {
        switch (c.unicode()) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case 0x85:
        case 0x2028:
        case 0x2029:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return line;
}
