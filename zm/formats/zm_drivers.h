// The built-in format drivers, in registry order: strong signatures first,
// weak ones (TGA has none) late. This list is the only place a driver is
// named; adding one is one line here. The driver defines
// zmFormat<NAME>Factory (the registry calls it); zmFormat<NAME>Register
// (appends the factory) is generated from this list.
//
// ZM_DRIVER(NAME) is defined by the includer.
ZM_DRIVER(TIFF)
ZM_DRIVER(JPEG)
ZM_DRIVER(PNG)
ZM_DRIVER(GIF)
ZM_DRIVER(BMP)
ZM_DRIVER(RAS)
ZM_DRIVER(FYR)
ZM_DRIVER(SGI)
ZM_DRIVER(PCX)
ZM_DRIVER(TGA)
ZM_DRIVER(PNM)
ZM_DRIVER(ICO)
ZM_DRIVER(KRN)
