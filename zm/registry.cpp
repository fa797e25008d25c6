// The registry of format drivers and the choice of a driver for a file.
#include <cstring>
#include <memory>

#include "zm/zm_format.h"

namespace {

// Up to zmFormatMax factories, kept in registration order. The names and compressionNames slots
// are lent to callers as plain pointers. Each later list or compression query overwrites them. The
// registered flag lets the built-in drivers be added only once.
struct Registry {
    zmFormatFactory factories[zmFormatMax] = {};
    int count = 0;
    bool registered = false;
    char names[zmFormatMax][zmFormatNameSize] = {};
    char compressionNames[zmFormatMax][zmFormatNameSize] = {};
};

// A function-local static is built on first use, so registrations from other files' static
// initializers still find a ready table.
Registry& registry()
{
    static Registry table;
    return table;
}

// Built-in drivers are appended on the first list, find or open-any call. Factories passed to
// zmFormatRegister before that call come first in the search order.
void ensureRegistered()
{
    Registry& r = registry();
    if (!r.registered) {
        r.registered = true;
        zmFormatRegisterInternal();
    }
}

// Longer names are cut to zmFormatNameSize - 1 characters and always terminated. A null name is
// stored as the empty string.
void copyName(char* slot, const char* name)
{
    std::strncpy(slot, name ? name : "", zmFormatNameSize - 1);
    slot[zmFormatNameSize - 1] = 0;
}

// Open results that end the search: the file itself is unreadable.
bool endsSearch(int error, bool firstPass)
{
    // Open and access failures stop both passes. A compression failure stops only the extension
    // pass; in the second pass the search goes on to the next driver.
    return error == ZM_ERR_OPEN || error == ZM_ERR_ACCESS || (firstPass && error == ZM_ERR_COMPRESS);
}

}  // namespace

// Null factories and any beyond zmFormatMax are dropped without notice. Duplicates are not
// checked, so the same factory can appear twice.
void zmFormatRegister(zmFormatFactory factory)
{
    Registry& r = registry();
    if (factory && r.count < zmFormatMax)
        r.factories[r.count++] = factory;
}

// zmFormat<NAME>Register of every built-in driver: appends its factory.
#define ZM_DRIVER(NAME) \
    void zmFormat##NAME##Register() { zmFormatRegister(zmFormat##NAME##Factory); }
#include "zm/formats/zm_drivers.h"
#undef ZM_DRIVER

// The driver header is expanded a second time, appending each built-in factory in header order.
void zmFormatRegisterInternal()
{
#define ZM_DRIVER(NAME) zmFormatRegister(zmFormat##NAME##Factory);
#include "zm/formats/zm_drivers.h"
#undef ZM_DRIVER
}

zmAttribTable* zmFormatAttribTable(zmFormat* format) { return format->attribTable; }

// Each factory builds a format only to read its name; the format is then freed. names, when given,
// needs room for the registry count of entries.
void zmFormatList(const char** names, int* count)
{
    ensureRegistered();
    Registry& r = registry();
    for (int i = 0; i < r.count; ++i) {
        std::unique_ptr<zmFormat> format(r.factories[i]());
        copyName(r.names[i], format ? format->formatName : "");
        if (names)
            names[i] = r.names[i];
    }
    if (count)
        *count = r.count;
}

// Every call builds fresh formats. The first one whose name matches is returned, and the caller
// owns it. Formats that do not match are deleted at once.
zmFormat* zmFormatFind(const char* formatName)
{
    ensureRegistered();
    Registry& r = registry();
    for (int i = 0; i < r.count; ++i) {
        zmFormat* format = r.factories[i]();
        if (format && zmStrEqual(format->formatName, formatName))
            return format;
        delete format;
    }
    return nullptr;
}

// description and extensions are filled by strcpy, so the caller's buffers must be large enough
// for the driver's strings.
int zmFormatInfo(const char* formatName, char* description, char* extensions, int* canSequence)
{
    std::unique_ptr<zmFormat> format(zmFormatFind(formatName));
    if (!format)
        return ZM_ERR_FORMAT;
    if (description)
        std::strcpy(description, format->description);
    if (extensions)
        std::strcpy(extensions, format->extensions);
    if (canSequence)
        *canSequence = format->canSequence;
    return ZM_ERR_NONE;
}

// A compression is filtered through CanWrite only when both colorMode and dataType are not -1.
// Otherwise every compression is listed, up to zmFormatMax.
int zmFormatCompressions(const char* formatName, const char** names, int* count, int colorMode, int dataType)
{
    std::unique_ptr<zmFormat> format(zmFormatFind(formatName));
    if (!format)
        return ZM_ERR_FORMAT;
    Registry& r = registry();
    int listed = 0;
    for (int i = 0; i < format->compressionCount && listed < zmFormatMax; ++i) {
        const char* name = format->compressions[i];
        if (colorMode != -1 && dataType != -1 &&
            format->ops->CanWrite(format.get(), name, colorMode, dataType) != ZM_ERR_NONE)
            continue;
        copyName(r.compressionNames[listed], name);
        if (names)
            names[listed] = r.compressionNames[listed];
        ++listed;
    }
    if (count)
        *count = listed;
    return ZM_ERR_NONE;
}

int zmFormatCanWriteImage(const char* formatName, const char* compression, int colorMode, int dataType)
{
    std::unique_ptr<zmFormat> format(zmFormatFind(formatName));
    if (!format)
        return ZM_ERR_FORMAT;
    return format->ops->CanWrite(format.get(), compression, colorMode, dataType);
}

// The search starts after the first character and takes the last dot. ".hidden" gives no
// extension, and "a.tar.gz" gives "gz". The copy comes from new[], so the caller frees it with
// delete[].
char* zmFileExtension(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    const char* dot = std::strrchr(fileName + 1, '.');
    if (!dot)
        return nullptr;
    size_t length = std::strlen(dot + 1);
    char* copy = new char[length + 1];
    std::memcpy(copy, dot + 1, length + 1);
    return copy;
}

zmFormat* zmFormatOpenAny(const char* fileName, int* error)
{
    ensureRegistered();
    Registry& r = registry();
    // Marks drivers already tried in the extension pass, so the second pass does not open the file
    // with them again.
    bool tried[zmFormatMax] = {};
    // Memory and sub-file names are records, not texts: no extension to match.
    std::unique_ptr<char[]> extension(zmBinFileNameIsText() ? zmFileExtension(fileName) : nullptr);
    int result = ZM_ERR_FORMAT;

    // 1) Drivers whose extension list mentions the file's extension.
    if (extension) {
        for (int i = 0; i < r.count; ++i) {
            std::unique_ptr<zmFormat> format(r.factories[i]());
            // strstr is a substring match: the extension counts if it appears anywhere in the
            // driver's extension text.
            if (!format || !std::strstr(format->extensions, extension.get()))
                continue;
            tried[i] = true;
            result = format->ops->Open(format.get(), fileName);
            if (result == ZM_ERR_NONE) {
                if (error)
                    *error = result;
                // release hands the open format to the caller. Any driver that fails is deleted
                // when its unique_ptr leaves scope.
                return format.release();
            }
            if (endsSearch(result, true)) {
                if (error)
                    *error = result;
                return nullptr;
            }
        }
    }
    // 2) Every other driver, in registry order.
    for (int i = 0; i < r.count; ++i) {
        if (tried[i])
            continue;
        std::unique_ptr<zmFormat> format(r.factories[i]());
        if (!format)
            continue;
        result = format->ops->Open(format.get(), fileName);
        if (result == ZM_ERR_NONE) {
            if (error)
                *error = result;
            return format.release();
        }
        if (endsSearch(result, false))
            break;
    }
    if (error)
        *error = endsSearch(result, false) ? result : ZM_ERR_FORMAT;
    return nullptr;
}

// error receives New's result even on failure; the format is then deleted and null returned.
zmFormat* zmFormatNewByName(const char* fileName, const char* formatName, int* error)
{
    zmFormat* format = zmFormatFind(formatName);
    if (!format) {
        if (error)
            *error = ZM_ERR_FORMAT;
        return nullptr;
    }
    int result = format->ops->New(format, fileName);
    if (error)
        *error = result;
    if (result != ZM_ERR_NONE) {
        delete format;
        return nullptr;
    }
    return format;
}

// A null or empty compression counts as known. Any other compression must match one of the
// driver's names exactly.
int zmFormatCompressionIsKnown(const zmFormat* format, const char* compression)
{
    if (!compression || !compression[0])
        return 1;
    for (int i = 0; i < format->compressionCount; ++i)
        if (zmStrEqual(compression, format->compressions[i]))
            return 1;
    return 0;
}
