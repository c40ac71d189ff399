#include "gallery_page.h"

GalleryPages galleryPages()
{
    GalleryPages pages;
    addTimelinePages(pages);
    addShellPages(pages);
    addMainWindowPages(pages);
    return pages;
}
