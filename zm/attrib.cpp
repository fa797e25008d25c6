// Attribute table: chained hash of named value arrays.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zm/zm.h"
#include "zm/zm_attrib.h"

namespace {

// One named value array in a bucket chain; the entry owns its data and name copies, entryFree
// releases both, and count is never negative because entryCreate clamps it to 0.
struct zmAttribEntry {
    int dataType;
    int count;
    void* data;
    char* name;
    zmAttribEntry* next;
};

}  // namespace

// entryCount counts entries over all chains; buckets holds bucketCount chain heads, allocated
// zeroed so every chain starts empty.
struct zmAttribTablePrivate {
    int entryCount;
    int bucketCount;
    zmAttribEntry** buckets;
};

struct zmAttribTable {
    zmAttribTablePrivate* hash;
};

namespace {

// Builds an entry with its own copies of name and data; null when out of memory.
zmAttribEntry* entryCreate(const char* name, int dataType, int count, const void* data)
{
    // Bytes to copy are count times the element size: 3 values of a 4-byte type give 12; a zero or
    // negative count copies nothing.
    size_t bytes = count > 0 ? size_t(count) * size_t(zmDataTypeSize(dataType)) : 0;
    size_t nameBytes = std::strlen(name) + 1;
    zmAttribEntry* entry = static_cast<zmAttribEntry*>(std::malloc(sizeof(zmAttribEntry)));
    // At least one byte is asked for, so an empty array is not mistaken for an allocation failure
    // when malloc(0) returns null.
    void* copy = std::malloc(bytes ? bytes : 1);
    char* nameCopy = static_cast<char*>(std::malloc(nameBytes));
    // Any failed allocation releases all three (freeing null does nothing), so a failed create
    // leaves nothing allocated.
    if (!entry || !copy || !nameCopy) {
        std::free(entry);
        std::free(copy);
        std::free(nameCopy);
        return nullptr;
    }
    if (bytes)
        std::memcpy(copy, data, bytes);
    std::memcpy(nameCopy, name, nameBytes);
    *entry = zmAttribEntry{dataType, count > 0 ? count : 0, copy, nameCopy, nullptr};
    return entry;
}

void entryFree(zmAttribEntry* entry)
{
    std::free(entry->data);
    std::free(entry->name);
    std::free(entry);
}

int bucketOf(const zmAttribTablePrivate* hash, const char* name)
{
    // zmAttribHash stays within 0 to 65535, so the remainder is always a valid bucket; with 8
    // buckets a hash of 100 lands in bucket 4.
    return zmAttribHash(name) % hash->bucketCount;
}

}  // namespace

// Each byte folds in as h * 31 + byte, cut to 16 bits every step: "ab" gives 97, then 97 * 31 + 98
// = 3105; an empty name hashes to 0.
int zmAttribHash(const char* name)
{
    unsigned h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        h = (h * 31 + *c) & 0xFFFF;
    return int(h);
}

zmAttribTable* zmAttribTableCreate(int bucketCount)
{
    // A zero or negative bucket count falls back to zmAttribBucketsWrite.
    if (bucketCount <= 0)
        bucketCount = zmAttribBucketsWrite;
    zmAttribTable* table = new (std::nothrow) zmAttribTable{nullptr};
    zmAttribTablePrivate* hash = new (std::nothrow) zmAttribTablePrivate{0, bucketCount, nullptr};
    zmAttribEntry** buckets = static_cast<zmAttribEntry**>(std::calloc(size_t(bucketCount), sizeof(zmAttribEntry*)));
    // Any failed allocation releases the others, since delete and free accept null.
    if (!table || !hash || !buckets) {
        delete table;
        delete hash;
        std::free(buckets);
        return nullptr;
    }
    hash->buckets = buckets;
    table->hash = hash;
    return table;
}

void zmAttribTableDestroy(zmAttribTable* table)
{
    if (!table)
        return;
    // Entries are freed before the bucket array that holds their chain heads.
    zmAttribTableRemoveAll(table);
    std::free(table->hash->buckets);
    delete table->hash;
    delete table;
}

void zmAttribTableSet(zmAttribTable* table, const char* name, int dataType, int count, const void* data)
{
    // Types whose size is 0 are refused, so every stored array has a known element size.
    if (!table || !name || zmDataTypeSize(dataType) == 0)
        return;
    zmAttribTablePrivate* hash = table->hash;
    zmAttribEntry** link = &hash->buckets[bucketOf(hash, name)];
    // The chain head is kept so that a name not found can be pushed on its front.
    zmAttribEntry** head = link;
    for (; *link; link = &(*link)->next) {
        if (zmStrEqual((*link)->name, name)) {
            // Copies are made before the old entry goes, so data may be its own.
            zmAttribEntry* replacement = entryCreate(name, dataType, count, data);
            // If the copy cannot be made, the old entry stays unchanged; a replacement leaves
            // entryCount as it is.
            if (!replacement)
                return;
            zmAttribEntry* old = *link;
            replacement->next = old->next;
            *link = replacement;
            entryFree(old);
            return;
        }
    }
    zmAttribEntry* entry = entryCreate(name, dataType, count, data);
    if (!entry)
        return;
    // New names go to the front of their chain; only this path raises entryCount.
    entry->next = *head;
    *head = entry;
    hash->entryCount++;
}

void zmAttribTableUnset(zmAttribTable* table, const char* name)
{
    // An empty table returns before hashing the name.
    if (!table || !name || table->hash->entryCount == 0)
        return;
    zmAttribTablePrivate* hash = table->hash;
    // link addresses the pointer that refers to the current entry, so unlinking works the same for
    // a chain head and a mid-chain entry.
    for (zmAttribEntry** link = &hash->buckets[bucketOf(hash, name)]; *link; link = &(*link)->next) {
        if (zmStrEqual((*link)->name, name)) {
            zmAttribEntry* found = *link;
            *link = found->next;
            entryFree(found);
            hash->entryCount--;
            return;
        }
    }
}

// Returns the table's own copy, valid until that name is set again, unset or cleared; dataType and
// count are optional outputs, and a missing name gives null with both untouched.
const void* zmAttribTableGet(const zmAttribTable* table, const char* name, int* dataType, int* count)
{
    if (!table || !name || table->hash->entryCount == 0)
        return nullptr;
    const zmAttribTablePrivate* hash = table->hash;
    for (zmAttribEntry* entry = hash->buckets[bucketOf(hash, name)]; entry; entry = entry->next) {
        if (zmStrEqual(entry->name, name)) {
            if (dataType)
                *dataType = entry->dataType;
            if (count)
                *count = entry->count;
            return entry->data;
        }
    }
    return nullptr;
}

int zmAttribTableCount(const zmAttribTable* table) { return table ? table->hash->entryCount : 0; }
int zmAttribTableBucketCount(const zmAttribTable* table) { return table ? table->hash->bucketCount : 0; }

// Walks bucket by bucket, each chain front to back, passing a running index from 0; a callback
// that returns 0 ends the walk.
void zmAttribTableForEach(const zmAttribTable* table, void* userData, zmAttribTableCallback callback)
{
    if (!table || table->hash->entryCount == 0)
        return;
    const zmAttribTablePrivate* hash = table->hash;
    int visited = 0;
    for (int b = 0; b < hash->bucketCount; ++b) {
        for (zmAttribEntry* entry = hash->buckets[b]; entry; entry = entry->next) {
            int index = visited++;
            if (!callback(userData, index, entry->name, entry->dataType, entry->count, entry->data))
                return;
            // Once entryCount entries have been seen, the remaining buckets are not scanned.
            if (visited == hash->entryCount)
                return;
        }
    }
}

void zmAttribTableCopyFrom(zmAttribTable* table, const zmAttribTable* source)
{
    // Copying a table into itself is refused, because each set would free the entry the walk is
    // standing on.
    if (!table || !source || table == source)
        return;
    // Each source entry is set into table, replacing same-named entries and keeping the others;
    // the lambda captures nothing, so it converts to the plain callback pointer.
    zmAttribTableForEach(source, table, [](void* user, int, const char* name, int dataType, int count,
                                           const void* data) {
        zmAttribTableSet(static_cast<zmAttribTable*>(user), name, dataType, count, data);
        return 1;
    });
}

void zmAttribTableRemoveAll(zmAttribTable* table)
{
    if (!table)
        return;
    zmAttribTablePrivate* hash = table->hash;
    for (int b = 0; b < hash->bucketCount; ++b) {
        zmAttribEntry* entry = hash->buckets[b];
        while (entry) {
            zmAttribEntry* next = entry->next;
            entryFree(entry);
            entry = next;
        }
        // Chain heads are cleared so the emptied table can be filled again.
        hash->buckets[b] = nullptr;
    }
    hash->entryCount = 0;
}
