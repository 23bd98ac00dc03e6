// Prints the edit pipeline figures of documentBench.ts `runEditBench`.
export function reportEdits(engine, rows) {
  console.log(`\n${engine}: edit pipeline, median ms`);
  for (const row of rows) {
    console.log(`  ${row.document}, ${(row.bytes / 1048576).toFixed(1)} MiB of JSON`);
    console.log(`    one-shape edit + record   ${row.editRecord.toFixed(2)}`);
    console.log(`    undo                      ${row.undo.toFixed(2)}`);
    console.log(`    redo                      ${row.redo.toFixed(2)}`);
    console.log(`    100 edits in a row        ${row.hundredEdits.toFixed(1)} (${(row.hundredEdits / 100).toFixed(2)} each)`);
    console.log(`    recovery text per edit    ${row.recoveryText.toFixed(2)} assembled, ${row.recoveryWrite.toFixed(2)} to make it flat for the write`);
    console.log(`    first recovery text       ${row.firstRecoveryText.toFixed(1)}`);
    if (row.heap) {
      const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
      const own = row.heap.document - row.heap.empty;
      const steps = row.heap.afterEdits - row.heap.document;
      console.log(`    heap: document ${mib(own)}, 100 undo steps ${mib(steps)} (${(steps / own).toFixed(3)}× the document), total ${((own + steps) / own).toFixed(3)}×`);
    }
  }
}
