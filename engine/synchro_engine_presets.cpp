/*
 * Maps a speed-quality level to matching and sync parameters taken from a fixed table, deferring
 * the write while a job runs. setSpeedQuality writes at once when no job runs; otherwise it stores
 * the request, which applyDeferredSpeedQuality writes once the job has ended. writePreset always
 * stores the order and the level, and for a nonzero level copies one table row.
 */
#include "engine/synchro_engine.h"

#include "model/settings/synchro_settings.h"

namespace {

// Values a speed-quality level writes; level 0 writes none of them.
struct SpeedQualityPreset {
    uint16_t compareLevel;
    uint16_t roughGroupSpanSec;
    int32_t roughShiftStep;
    int32_t exactShiftStep;
    float stopMatchMinGrade;
    int32_t maxIterations;
    int32_t syncMode;
    int32_t toleranceBaseMs;
};

constexpr SpeedQualityPreset kPresets[] = {
    {1, 3600, 15, 1, 0.7f, 1, 0, 1000},   // level 1
    {2, 1200, 12, 1, 0.7f, 2, 1, 1000},   // level 2
    {2, 600, 12, 1, 0.67f, 999, 1, 1000}, // level 3
    {3, 600, 8, 1, 0.67f, 999, 3, 1000},  // level 4
    {4, 450, 3, 1, 0.67f, 999, 3, 1000},  // level 5
    {5, 300, 2, 1, 0.67f, 999, 3, 1000},  // level 6
};
// Level whose row is used for any level outside 1 to 6.
constexpr int kFallbackLevel = 4;

} // namespace

void SynchroEngine::setSpeedQuality(int iLevel, int iOrder)
{
    if (jobRunning()) {
        // The running job reads these fields without a lock.
        m_bSpeedQualityPending = true;
        m_iPendingLevel = iLevel;
        // A later request during the same job replaces the earlier pending one.
        m_iPendingOrder = iOrder;
        return;
    }
    writePreset(iLevel, iOrder);
}

void SynchroEngine::applyDeferredSpeedQuality()
{
    if (!m_bSpeedQualityPending || jobRunning())
        return;
    m_bSpeedQualityPending = false;
    writePreset(m_iPendingLevel, m_iPendingOrder);
}

void SynchroEngine::writePreset(int iLevel, int iOrder)
{
    m_pSettings->placingSettings.order = static_cast<PlacingOrder>(iOrder);
    m_pSettings->qualityLevel = static_cast<int16_t>(iLevel);
    if (iLevel == 0)
        return;
    // Level 3 selects row 2; a level such as 9 or -1 selects the row of level 4, which is row 3.
    const int iRow = (iLevel < 1 || iLevel > 6 ? kFallbackLevel : iLevel) - 1;
    const SpeedQualityPreset& preset = kPresets[iRow];
    CompareParams& compare = m_pSettings->compareParams;
    compare.level = preset.compareLevel;
    compare.rough.groupSpanSec = preset.roughGroupSpanSec;
    compare.rough.shiftStep = preset.roughShiftStep;
    compare.exact.shiftStep = preset.exactShiftStep;
    compare.stopMatchMinGrade = preset.stopMatchMinGrade;
    m_pSettings->maxIterations = preset.maxIterations;
    m_pSettings->syncMode = preset.syncMode;
    m_pSettings->toleranceBaseMs = preset.toleranceBaseMs;
}
