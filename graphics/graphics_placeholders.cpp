// PLACEHOLDERS: stand-ins for graphics services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
