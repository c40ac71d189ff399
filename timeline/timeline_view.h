#pragma once

// Makes every result sequence built on the GUI thread from now on show itself
// in a timeline view (uiSynchroSequence). Called by main, the gallery and the
// tests before sequences are made; it is explicit because the linker drops
// unreferenced objects of a static library, and with them static initialisers.
void registerTimelineView();
