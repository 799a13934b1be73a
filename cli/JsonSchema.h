#pragma once

// The "schema" of every JSON object that kestrel-cli writes: it changes when a field changes its
// meaning or goes away, so that a reader of old history lines can tell them apart.
constexpr int kJsonSchema = 1;
