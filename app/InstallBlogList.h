#pragma once

class TfMain;

// Makes the program's blog list (fBlogList, owned by the main window) and
// lets the main window pick a blog through it ("Find Blogs from list").
void installBlogList(TfMain &main);
