// The carrier of the suites' precompiled headers: a target needs a source to compile them for.
