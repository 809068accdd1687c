// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the input is "Vorn.ini". Whatever it holds, the hash size ends up
// from 4 to 9999 megabytes, and the table is there, sized as it says, or refused.
#include "session/session.h"
#include "fuzz/fuzz_support.h"
#include "protocol/protocol.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    // Larger tables are refused here, as a machine with little memory refuses them.
    setHashByteLimit(64 * 1000 * 1000);
    writeFile("Vorn.ini", data, size);
    releaseHashTable();
    readSettingsAndSizeTable();
    require(settings.Hash >= 4 && settings.Hash <= 9999, "hash size out of range");
    require(numelem == entriesFor(settings.Hash), "entry count");
    if (thash) require(thash[numelem - 1].bound == BOUND_EMPTY, "a new table holds entries");
    releaseHashTable();
    return 0;
}
