// Redrawing a list only when what it shows changed: a list rebuilt under the
// pointer between a press and its release loses the click, and rebuilding
// also drops the focus and the scroll inside it.
export function replaceChildrenIfChanged(parent, nodes) {
  const drawn = nodes.map((node) => node.outerHTML ?? node.textContent).join("");
  if (parent.innerHTML === drawn) return false;
  parent.replaceChildren(...nodes);
  return true;
}
