// Prints the drawing figures of one engine.
export function printDrawingFigures(engine, { pencil, brush }) {
  console.log(`${engine}: merge layer of ${pencil.strokes} brush strokes (${pencil.keyShapes} pieces)`);
  console.log(`  500-sample Pencil stroke, release → undo step "${pencil.label}": median ${pencil.commitMedian.toFixed(1)} ms, slowest ${pencil.commitMax.toFixed(1)} ms`);
  console.log(`  the Pencil request alone in the geometry dispatcher: median ${pencil.geometryMedian.toFixed(1)} ms (kept separately in ${pencil.keptSeparately} rounds)`);
  console.log(`  structured clones of key and answer a worker adds: ${pencil.transferMedian.toFixed(1)} ms`);
  console.log(
    `  Brush preview, ${brush.frames} frames of ${brush.samplesPerFrame} samples: median ${brush.frameMedian.toFixed(1)} ms, p95 ${brush.frameP95.toFixed(1)} ms, slowest ${brush.frameMax.toFixed(1)} ms, ${brush.slowFrames} frames over 16.7 ms`,
  );
  console.log(`  stage repaint without a stroke: median ${brush.repaintAlone.toFixed(1)} ms`);
}
