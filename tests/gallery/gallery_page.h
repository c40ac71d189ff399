#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// What a page makes: the widget to photograph (top level, owned here) and
// whatever it shows (models, media), kept alive until the picture is taken.
struct GalleryShot {
    std::unique_ptr<QWidget> widget;
    std::shared_ptr<void> keep;
};

// One page: a file name (without ".png") and the function that makes it.
struct GalleryPage {
    QString name;
    std::function<GalleryShot()> make;
};

using GalleryPages = std::vector<GalleryPage>;

// One function per page group, each in its own file; galleryPages() lists them.
void addTimelinePages(GalleryPages& pages);
void addShellPages(GalleryPages& pages);
void addPathFixerPages(GalleryPages& pages);
void addDialogPages(GalleryPages& pages);
void addMainWindowPages(GalleryPages& pages);
void addFileDialogPages(GalleryPages& pages);

GalleryPages galleryPages();
