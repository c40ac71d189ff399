#pragma once

class QWidget;
class SynchroSequence;

// The engine cannot see the timeline library, so the timeline registers how a
// result sequence makes its view (the view binds itself to the sequence). A
// sequence made while no factory is set has no view.
using SequenceViewFactory = QWidget* (*)(SynchroSequence* pSequence, QWidget* pParent);

void setSequenceViewFactory(SequenceViewFactory pFactory);
SequenceViewFactory sequenceViewFactory();
