// Prints the paths (relative to <tree>/frontend) of a checkout's front-end
// product files, one a line (tests and test support left out; see
// frontendTree.mjs), for copying them into a folder of their own, where
// `duplicates` then counts the pairs whose both sides are product code.
//   node bench/shape/productFiles.mjs [--tree DIR]
import { readFrontend, treeArgument } from './frontendTree.mjs';

const { kind } = readFrontend(treeArgument());
for (const [file, k] of [...kind].sort()) if (k === 'product') console.log(file);
