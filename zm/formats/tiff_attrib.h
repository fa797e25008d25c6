// TIFF tags exchanged with a file's attribute table, and libtiff's platform
// layer over the binary-file layer.
#ifndef ZM_FORMATS_TIFF_ATTRIB_H
#define ZM_FORMATS_TIFF_ATTRIB_H

#include <tiffio.h>

#include "zm/binfile/zmbinfile.h"
#include "zm/zm_attrib.h"

// Opens a file with libtiff over a zmBinFile: mode "r..." reads, any other
// mode creates. Null when the file cannot be opened or is not a TIFF file.
TIFF* zmTiffOpen(const char* fileName, const char* mode);

// Attributes of the current directory (the table is emptied by the caller).
void zmTiffReadAttributes(TIFF* tif, zmAttribTable* table);

// Tags of the attributes; SamplesPerPixel, ExtraSamples and BitsPerSample
// must be set already.
void zmTiffWriteAttributes(TIFF* tif, const zmAttribTable* table);

#endif
