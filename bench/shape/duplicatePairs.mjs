// Sorts the rows of a `duplicates` listing of a checkout's front end by what
// their two sides are: product code on both sides, or a test, test support
// or a non-TypeScript file on either (file kinds as frontendTree.mjs gives
// them), and of the product pairs those not marked `shape` or `boilerplate`
// (the same lines to the letter somewhere). Reads the listing from a file made
// by `duplicates --repo <tree>/frontend --seconds 300 --most 200`.
//   node bench/shape/duplicatePairs.mjs --tree DIR LISTING [--list]
import { readFileSync } from 'node:fs';
import { readFrontend, treeArgument } from './frontendTree.mjs';

const tree = treeArgument();
const listing = process.argv.at(-1) === '--list' ? process.argv.at(-2) : process.argv.at(-1);
const { kind } = readFrontend(tree);
const text = readFileSync(listing, 'utf8');
const rows = text.split('\n').filter((line) => /^D\d+ /.test(line));
const sideKind = (side) => kind.get(side.replace(/:\d+-\d+$/, '')) ?? 'other';
const counts = { rows: rows.length, product: 0, productExact: 0, productShape: 0, productBoilerplate: 0, other: 0 };
const product = [];
for (const row of rows) {
  const [, a, b, rest = ''] = row.match(/^D\d+ (\S+) ~ (\S+)(.*)$/) ?? [];
  if (sideKind(a) === 'product' && sideKind(b) === 'product') {
    counts.product += 1;
    if (/boilerplate/.test(rest)) counts.productBoilerplate += 1;
    else if (/shape/.test(rest)) counts.productShape += 1;
    else counts.productExact += 1;
    product.push(row);
  } else counts.other += 1;
}
console.log(text.split('\n')[0]);
console.log(
  `rows listed ${counts.rows}: both sides product ${counts.product} (to the letter ${counts.productExact}, shape ${counts.productShape}, boilerplate ${counts.productBoilerplate}); with a test or support side ${counts.other}`,
);
for (const line of text.split('\n')) if (/^\(\+\d+ more pairs\)|^left out:|^incomplete:/.test(line)) console.log(line);
if (process.argv.includes('--list')) for (const row of product) console.log(row);
