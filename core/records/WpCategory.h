#pragma once

#include <QString>
#include <vector>

// One WordPress category as the blog lists it, with the copies of its
// sub-categories collected while the category tree text is built. Copying a
// node copies its texts and its children with it.
struct WpCategory {
    // A node holds at most this many children; AddChild refuses more.
    static constexpr int MaxChildren = 1000;
    // The deepest level a category tree shows; categories further down are
    // shown at this level (a tree that deep is no blog's, only a hostile
    // reply's).
    static constexpr int MaxTreeDepth = 64;

    QString categoryId;  // as sent by the blog
    QString parentId;  // "0" marks a top-level category
    QString description;
    QString categoryName;  // the name shown in the tree
    QString htmlUrl;

    // A name as one line of the tree text: TAB and every line break (CR, LF,
    // VT, FF, NEL, U+2028, U+2029) become blanks, so that a name can neither
    // end its line nor set the level of one.
    static QString lineName(const QString &name);

    int childCount() const { return int(children.size()); }
    const std::vector<WpCategory> &childList() const { return children; }

    // Puts a copy of category into the next free child slot. Returns false
    // (and changes nothing) when the node already holds MaxChildren children.
    bool AddChild(const WpCategory &category);
    // True when one of the children has the parentId of category.
    bool HasChild(const WpCategory &category) const;

private:
    std::vector<WpCategory> children;
};
