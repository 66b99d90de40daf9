// The user logic of a module retargeted to another project when none is given: every handler is
// the empty default, so the module binds the project's objects and does nothing else.
