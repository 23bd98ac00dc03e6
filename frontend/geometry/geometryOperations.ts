// The worker side of every request kind, installed on the dispatcher.
import { traceBitmapRaster } from './bitmapTrace';
import { registerGeometryOperation } from './geometryDispatcher';
import { toShapeReferences } from './geometryProtocol';
import { normalizeKey } from './mergedPaintNormalization';

registerGeometryOperation('bitmapTrace', (request) => traceBitmapRaster(request.bitmapTrace));
registerGeometryOperation('normalize', (_request, shapes) => toShapeReferences(shapes, normalizeKey(shapes)));
