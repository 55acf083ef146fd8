// Generates a storage folder of realistic cards for trying the program out and
// for benchmarks: Russian names with female surname forms and patronymics from
// the father's name, partial dates, generations of families whose links agree
// on both sides, and now and then a comment, photo, biography, documents or
// events with their archival records.
// The same options always give the same storage.
#pragma once

#include "store/CardStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TGeneratorOptions {
    std::size_t Count = 1000;  // cards to make, exactly
    std::uint32_t Seed = 1;
    // Families as old ones are: from the 1600s on, most spouses come from the
    // families already there, often cousins, so that one ancestor is reached
    // through many lines and the trees collapse as real genealogies do.
    bool CousinMarriages = false;
};

struct TGeneratedCard {
    TPersonRecord Record;
    bool Photo = false;      // photo.jpg and photo_small.jpg
    std::string Biography;   // biography.txt when not empty (UTF-8, CR LF)
    bool Documents = false;  // a documents folder with one file
    std::string Details;     // details.txt when not empty: a baptism with its record, a census
};

// The cards in the order they were made; every link names a card of the list.
std::vector<TGeneratedCard> GenerateFamily(const TGeneratorOptions &options);

// Writes the cards into the folder, which must be empty or missing. Throws
// std::runtime_error (or TStoreError) when a card cannot be written.
void WriteStorage(const std::string &folder, const std::vector<TGeneratedCard> &cards);
