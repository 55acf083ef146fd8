/*
 * Marks which sources the details' citations name, and drops sources whose citations are all gone,
 * renumbering the rest. Both walk every citation with ForEachCitation, and a citation index
 * outside the source list is left alone.
 */
#include "editor/DetailsSources.h"

#include <algorithm>

std::vector<bool> CitedSources(const TCardDetails &details)
{
    std::vector<bool> cited(details.Sources.size(), false);
    ForEachCitation(details, [&](const TCitation &c) {
        if (c.Source >= 0 && static_cast<std::size_t>(c.Source) < cited.size())
            cited[static_cast<std::size_t>(c.Source)] = true;
    });
    return cited;
}

void DropUncitedSources(TCardDetails &details, const std::vector<bool> &wasCited)
{
    const std::vector<bool> cited = CitedSources(details);
    std::vector<int> renumbered(details.Sources.size(), -1);
    std::vector<TSource> kept;
    for (std::size_t i = 0; i < details.Sources.size(); ++i) {
        const bool before = i < wasCited.size() ? wasCited[i] : true;
        // With sources 0, 1 and 2, where only 1 was cited before and is cited no more, 0 and 2
        // stay as 0 and 1, and a citation of 2 becomes 1.
        if (cited[i] || !before) {
            renumbered[i] = static_cast<int>(kept.size());
            kept.push_back(std::move(details.Sources[i]));
        }
    }
    details.Sources = std::move(kept);
    ForEachCitation(details, [&](TCitation &c) {
        if (c.Source >= 0 && static_cast<std::size_t>(c.Source) < renumbered.size())
            c.Source = renumbered[static_cast<std::size_t>(c.Source)];
    });
}
