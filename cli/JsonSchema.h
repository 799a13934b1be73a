#pragma once

// The "schema" of every JSON object that kestrel-cli writes: it changes when a field changes its
// meaning or goes away, so that a reader of old history lines can tell them apart.
// 2: a clean burn's "kind" is "Success" (1: "Warning", as for a burn with a warning); the
// summary counts its burned runs in "runs_burned" (1: "burned", the name a run gives its
// boolean); a command that ends without its object prints an "error" object.
constexpr int kJsonSchema = 2;
// The oldest schema whose run objects are still read (a history that older versions wrote).
constexpr int kOldestRunSchema = 1;
