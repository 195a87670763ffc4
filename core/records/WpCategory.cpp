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
