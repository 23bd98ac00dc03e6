// The worker side of every request kind, installed on the dispatcher.
import { traceBitmapRaster } from './bitmapTrace';
import { registerGeometryOperation } from './geometryDispatcher';

registerGeometryOperation('bitmapTrace', (request) => traceBitmapRaster(request.bitmapTrace));
