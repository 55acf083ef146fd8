// The sources the cards of a storage cite, in one file at the storage
// folder's root: what the citation dialog offers beside the card's own (the
// archives first of all). It is made from the cards' details files, made
// again whenever it is missing, and losing it loses nothing. It is written as
// details.txt writes sources.
#pragma once

#include "store/CardDetails.h"
#include "store/Transaction.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view SourceIndexFileName = "sources.txt";

// The sources of the index, each once; the index is made from the cards
// first when it is missing.
std::vector<TSource> StorageSources(const std::string &storagePath);

// Adds the sources of the details files a committed change wrote that the
// index lacks. Nothing is done while there is no index (StorageSources makes
// it whole), and nothing is thrown: the cards hold every source anyway.
void AddToSourceIndex(const std::string &storagePath, const TStoreChange &change);

// Reads every card's details file and writes the index anew (a write that
// fails is let be); the sources, in the order of the card folders.
std::vector<TSource> RebuildSourceIndex(const std::string &storagePath);
