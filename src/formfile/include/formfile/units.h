#pragma once
// Lengths as VB writes them in form files. Header only: the designer model converts with the
// same rule without linking the reader.
namespace formfile {

/// HIMETRIC of a length in twips, as VB writes `_ExtentX`/`_ExtentY` (rounded half away
/// from zero).
constexpr long long TwipsToHimetric(long long twips) noexcept {
    const long long scaled = twips * 2540;
    return scaled >= 0 ? (scaled + 720) / 1440 : -((-scaled + 720) / 1440);
}

}  // namespace formfile
