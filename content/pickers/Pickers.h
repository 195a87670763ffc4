#pragma once

#include "Ufcat.h"

class PostEditorHost;
class QWidget;

// Makes the program's category and tag pickers (fCat, fTags) unless they
// exist: owned by owner, reading the current blog from host and loading the
// category tree through loadCategories. Both imports call it before they
// offer the pickers.
void createPickers(PostEditorHost &host, TfCat::CategoryLoader loadCategories, QWidget *owner);
