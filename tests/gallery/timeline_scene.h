#pragma once

#include "engine/result_model_builder.h"

#include <memory>

class QWidget;
class uiSynchroSequence;

// A synchronized multi-camera result (three cameras, two recorders, ten
// minutes, one clip being compared) with its timeline view.
struct TimelineScene {
    testmodel::ResultModelBuilder builder;
    uiSynchroSequence* view = nullptr;
};

// The view is made inside pTimelineParent (a 1400 x 470 top-level without one).
std::shared_ptr<TimelineScene> buildTimelineScene(QWidget* pTimelineParent = nullptr);
