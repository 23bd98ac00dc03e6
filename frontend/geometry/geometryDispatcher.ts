// The geometry worker's dispatcher: one request in, exactly one response out.
import type { Shape } from '../document/records';
import { requestKind, type GeometryOperationKind, type GeometryRequest, type GeometryResponse } from './geometryProtocol';

export type GeometryOperation = (request: GeometryRequest, shapes: Shape[]) => unknown;

const operations = new Map<GeometryOperationKind, GeometryOperation>();

/** Installs the worker side of one request kind; answers a function that puts back the one it replaced. */
export function registerGeometryOperation(kind: GeometryOperationKind, operation: GeometryOperation): () => void {
  const replaced = operations.get(kind);
  operations.set(kind, operation);
  return () => {
    if (replaced) operations.set(kind, replaced);
    else operations.delete(kind);
  };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function handleGeometryRequest(message: GeometryRequest, post: (response: GeometryResponse) => void): void {
  const id = message?.id;
  let response: GeometryResponse;
  try {
    const shapes = message.shapes ?? [];
    const kind = requestKind(message);
    const operation = operations.get(kind);
    if (!operation) throw new Error('This geometry operation is not available in this geometry worker.');
    response = { id, result: operation(message, shapes) };
  } catch (error) {
    response = { id, error: messageOf(error) };
  }
  post(response);
}
