// The built-in format drivers, in registry order: strong signatures first,
// weak ones (TGA has none) late. This list is the only place a driver is
// named; adding one is uncommenting its line. The driver defines
// zmFormat<NAME>Factory (the registry calls it) and may define
// zmFormat<NAME>Register (appends the factory; not called by the registry).
//
// ZM_DRIVER(NAME) is defined by the includer.
ZM_DRIVER(PNM)
