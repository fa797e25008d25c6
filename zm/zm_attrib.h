// Attribute table: named arrays of values of one Zm data type, hashed into
// chains. The table copies names and data on entry and owns the copies.
#ifndef ZM_ZM_ATTRIB_H
#define ZM_ZM_ATTRIB_H

struct zmAttribTable;

// Bucket counts: files opened for reading and images use the larger table.
constexpr int zmAttribBucketsRead = 599;
constexpr int zmAttribBucketsWrite = 101;

// Visits one attribute; answer 0 to stop the walk.
typedef int (*zmAttribTableCallback)(void* userData, int index, const char* name, int dataType,
                                     int count, const void* data);

// bucketCount 0 means zmAttribBucketsWrite. Null when out of memory.
zmAttribTable* zmAttribTableCreate(int bucketCount);
void zmAttribTableDestroy(zmAttribTable* table);

// Stores a copy of count values of dataType (one of ZM_BYTE..ZM_CFLOAT);
// replaces an attribute of the same name. data may be the table's own copy.
void zmAttribTableSet(zmAttribTable* table, const char* name, int dataType, int count,
                      const void* data);
void zmAttribTableUnset(zmAttribTable* table, const char* name);
// The table's own data, valid until the name is set again or removed, or
// null when absent. dataType and count are optional outputs.
const void* zmAttribTableGet(const zmAttribTable* table, const char* name, int* dataType,
                             int* count);
int zmAttribTableCount(const zmAttribTable* table);
// Buckets in index order, each chain from its head.
void zmAttribTableForEach(const zmAttribTable* table, void* userData,
                          zmAttribTableCallback callback);
void zmAttribTableCopyFrom(zmAttribTable* table, const zmAttribTable* source);
void zmAttribTableRemoveAll(zmAttribTable* table);

// Hash of a name: h = (h x 31 + byte) mod 65536 over its bytes.
int zmAttribHash(const char* name);
int zmAttribTableBucketCount(const zmAttribTable* table);

#endif
