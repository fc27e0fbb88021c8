// Imported on demand by e2e.js: a module chunk must load from the custom scheme.
export const answer = 42;
