/*
 * Collects every page group into one list, in the order of these calls.
 */
#include "gallery_page.h"

GalleryPages galleryPages()
{
    GalleryPages pages;
    addTimelinePages(pages);
    addShellPages(pages);
    addPathFixerPages(pages);
    addDialogPages(pages);
    addMainWindowPages(pages);
    addFileDialogPages(pages);
    return pages;
}
