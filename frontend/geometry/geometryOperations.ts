// The worker side of every request kind, installed on the dispatcher.
import { traceBitmapRaster } from './bitmapTrace';
import { commitBrushStroke, paintWithBrushMode } from './brushCommits';
import { fitSelectedContours } from './contourFitting';
import { pickStrokeNetwork, selectConnectedPaint } from './connectedPaint';
import { commitPencilStroke, commitShapeDrawing } from './drawingCommits';
import { registerGeometryOperation } from './geometryDispatcher';
import { risingReferences, toShapeReferences } from './geometryProtocol';
import { normalizeEditedKey } from './editedKeyNormalization';
import { normalizeKey } from './mergedPaintNormalization';
import { clipPaint, combinePaintRegion, deletePaintRegion, selectPaintFootprint, splitPaintRegion, withIntersectionBudget, type ClipRequest, type RegionRequest } from './paintRegions';
import { bucketFill, type BucketRequest } from './polygonPaintResolution';
import { simplifySelection, type SmoothSelectionRequest } from './selectionSimplification';
import { convertStrokesToFill } from './strokeConversion';
import { simplifySymbolArtwork } from './symbolSimplification';
import { healVacatedInk, joinPaintInk, safeBounds } from './inkCuts';
import { dropSelectedArtwork, planarDrop, resolveEditedPieces, resolveSelectedArtwork } from './droppedPieces';
import { eraseObjects, eraseVectorPaint, type EraseObjectsRequest, type EraseRequest } from './vectorEraser';

registerGeometryOperation('bitmapTrace', (request) => traceBitmapRaster(request.bitmapTrace));
registerGeometryOperation('normalize', (_request, shapes) => toShapeReferences(shapes, normalizeKey(shapes)));
registerGeometryOperation('editedKey', (request, shapes) => toShapeReferences(shapes, normalizeEditedKey(shapes, request.editedKey!)));
registerGeometryOperation('shapeDrawing', (request, shapes) => commitShapeDrawing(shapes, request.shapeDrawing!));
registerGeometryOperation('pencil', (request, shapes) => {
  const result = commitPencilStroke(shapes, request.pencil!);
  // Part of a key: the editor places the answer back. Unchanged shapes go back as their input index.
  if ('declined' in result) return { declined: true };
  return 'shapes' in result ? { ...result, shapes: toShapeReferences(shapes, result.shapes, result.places) } : result;
});
registerGeometryOperation('fit', (request, shapes) => fitSelectedContours(shapes, request.fit!.selected, request.fit!.tolerance ?? 0.25));
registerGeometryOperation('brushCommit', (request, shapes) => {
  const result = commitBrushStroke(shapes, request.brushCommit!, request.brushDisplayPadding);
  // Part of a key: the editor places the answer back and describes it over the whole key. An unchanged
  // shape goes back as its input index only where it stands at its own place (a kept line moved up does not).
  if (request.brushCommit!.within) {
    if (result.declined) return { declined: true };
    const places = result.places ?? shapes.map((_, i) => i);
    return { shapes: toShapeReferences(shapes, result.shapes, places), places };
  }
  // Unchanged shapes go back as their input index only when the editor asks for it, in rising order
  // (a line kept under the paint and moved up past an unchanged shape goes back whole).
  if (!request.brushRetainRoots || result.retainedOverlap) return result;
  const { unchangedRoots: _roots, ...answer } = result;
  return { ...answer, shapes: risingReferences(toShapeReferences(shapes, result.shapes), result.shapes) };
});
registerGeometryOperation('paint', (request, shapes) => {
  const { brush, mode, selected } = request.paint!;
  return paintWithBrushMode(shapes, brush, mode, selected ?? []);
});
registerGeometryOperation('bucket', (request, shapes) => bucketFill(shapes, request.bucket as BucketRequest));
registerGeometryOperation('region', (request, shapes) =>
  request.regionPaint === undefined
    ? combinePaintRegion(request.region as RegionRequest)
    : selectPaintFootprint(shapes, request.region as RegionRequest, request.regionPaint, request.regionPaintOmissions),
);
registerGeometryOperation('deleteRegion', (request, shapes) => deletePaintRegion(shapes, request.deleteRegion!.region, request.deleteRegion!.eligible));
registerGeometryOperation('splitPaintRegion', (request, shapes) => splitPaintRegion(shapes, request.splitPaintRegion!));
registerGeometryOperation('clip', (request, shapes) => {
  const clip = request.clip as ClipRequest;
  const run = () => clipPaint(shapes, clip).flat();
  return clip?.preserveStrokes === true ? withIntersectionBudget(run) : run();
});
registerGeometryOperation('erase', (request, shapes) => withIntersectionBudget(() => eraseVectorPaint(shapes, request.erase as EraseRequest)));
registerGeometryOperation('eraseObjects', (request, shapes) => eraseObjects(shapes, request.eraseObjects as EraseObjectsRequest));
registerGeometryOperation('connected', (request, shapes) => selectConnectedPaint(shapes, request.connected!));
registerGeometryOperation('strokeSelection', (request, shapes) => {
  const pick = request.strokeSelection!;
  return pickStrokeNetwork(shapes, pick.seed, pick.point, pick.tolerance ?? 2);
});
registerGeometryOperation('convert', (request, shapes) => convertStrokesToFill(shapes, request.convert!));
registerGeometryOperation('smoothSelection', (request, shapes) => simplifySelection(shapes, request.smoothSelection as SmoothSelectionRequest));
registerGeometryOperation('vacatedInk', (request, shapes) => {
  const { original, eligible } = request.vacatedInk!;
  const healed = healVacatedInk(shapes, original ?? [], eligible ?? []);
  return healed && { artwork: toShapeReferences(shapes, healed.artwork), absorbed: healed.absorbed };
});
registerGeometryOperation('joinedPaintInk', (request, shapes) =>
  withIntersectionBudget(() => joinPaintInk(shapes, request.joinedPaintInk!, safeBounds, request.joinedPaintStackOrder === true)),
);
registerGeometryOperation('planarDrop', (request, shapes) => planarDrop(shapes, request.planarDrop!));
registerGeometryOperation('editedPieces', (request, shapes) =>
  resolveEditedPieces(shapes, {
    edited: request.editedPieces!,
    destinationMask: request.destinationMask,
    dropEligible: request.dropEligible,
    strokeEdit: request.strokeEdit,
    keepFillIds: request.keepFillIds,
    includeStraightPaint: request.includeStraightPaint,
  }),
);
registerGeometryOperation('selectedArtwork', (request, shapes) =>
  request.dropEligible !== undefined
    ? dropSelectedArtwork(shapes, request.selectedArtwork!, request.dropEligible)
    : resolveSelectedArtwork(shapes, request.selectedArtwork, request.preserveStrokeCurves ?? false, false, request.movedArtwork),
);
registerGeometryOperation('symbolSimplify', (request) => simplifySymbolArtwork(request.symbolSimplify));
