// The sources of a card's details as its citations name them: a source
// cited again is kept once, and one no citation names any more goes.
#pragma once

#include "store/CardDetails.h"

#include <vector>

// The index of source among sources: an equal one's, else it is added; -1
// for a source with nothing in it.
int PlaceSource(std::vector<TSource> &sources, const TSource &source);

// Which of the details' sources some citation names.
std::vector<bool> CitedSources(const TCardDetails &details);
// Removes the sources that were cited before (wasCited) and are cited no
// more, renumbering the citations; a source nothing cited when the card was
// read (written by hand, or for later) stays.
void DropUncitedSources(TCardDetails &details, const std::vector<bool> &wasCited);
