/*
 * Creates each picker only while its global pointer is null, so later calls keep the existing
 * dialogs and their loader.
 */
#include "Pickers.h"

#include "Uftags.h"

void createPickers(PostEditorHost &host, TfCat::CategoryLoader loadCategories, QWidget *owner)
{
    if (!fCat)
        fCat = new TfCat(host, std::move(loadCategories), owner);
    if (!fTags)
        fTags = new TfTags(host, owner);
}
