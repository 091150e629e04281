import { cleanup, fireEvent, render } from '@testing-library/preact';
import { useRef, useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cycled, useModal, type ModalOptions } from './use_modal';

afterEach(cleanup);

function Dialog({ name, on_escape, options, children }: { name: string; on_escape: () => void; options?: ModalOptions; children?: preact.ComponentChildren }) {
  const ref = useRef<HTMLDivElement>(null);
  useModal(ref, on_escape, options);
  return (
    <div ref={ref} role="dialog" aria-modal="true" aria-label={name} tabIndex={-1}>
      {children ?? (
        <>
          <button type="button">{`${name} one`}</button>
          <button type="button" disabled>{`${name} off`}</button>
          <input aria-label={`${name} two`} />
          <div role="button" tabIndex={0}>{`${name} three`}</div>
          <div tabIndex={-1}>not reached</div>
        </>
      )}
    </div>
  );
}

/** A page with a control behind the dialog that opens it. */
function Page({ on_escape = () => {}, options }: { on_escape?: () => void; options?: ModalOptions }) {
  const [open, set_open] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => set_open(true)}>opener</button>
      <button type="button">behind</button>
      {open && (
        <Dialog name="outer" on_escape={() => { on_escape(); set_open(false); }} options={options} />
      )}
    </div>
  );
}

const focused = () => (document.activeElement as HTMLElement | null)?.textContent || document.activeElement?.getAttribute('aria-label');
const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });

function open_page(props: Parameters<typeof Page>[0] = {}) {
  const view = render(<Page {...props} />);
  const opener = view.getByText('opener');
  opener.focus();
  fireEvent.click(opener);
  return view;
}

describe('cycled', () => {
  it.each<[number, number, boolean, number]>([
    [-1, 3, false, 0],
    [-1, 3, true, 2],
    [0, 3, false, 1],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [1, 3, true, 0],
    [0, 1, false, 0],
  ])('from %i of %i (back %s) to %i', (at, count, back, to) => expect(cycled(at, count, back)).toBe(to));
});

describe('useModal', () => {
  it('moves the focus to the first control and cycles Tab and Shift+Tab inside, skipping what Tab skips', () => {
    open_page();
    const seen = [focused()];
    for (let i = 0; i < 4; i++) {
      tab();
      seen.push(focused());
    }
    expect(seen).toEqual(['outer one', 'outer two', 'outer three', 'outer one', 'outer two']);
    tab(true);
    tab(true);
    expect(focused()).toBe('outer three');
  });

  it('starts on the dialog itself, or on a marked control', () => {
    open_page({ options: { start: 'dialog' } });
    expect(document.activeElement?.getAttribute('role')).toBe('dialog');
    tab();
    expect(focused()).toBe('outer one');
    cleanup();
    function Marked() {
      const ref = useRef<HTMLDivElement>(null);
      useModal(ref, () => {});
      return <div ref={ref} tabIndex={-1}><button type="button">skip</button><button type="button" data-autofocus>next</button></div>;
    }
    render(<Marked />);
    expect(focused()).toBe('next');
  });

  it('Escape does what the dialog\'s close does, and the focus returns to the opener', () => {
    const on_escape = vi.fn();
    const view = open_page({ on_escape });
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(on_escape).toHaveBeenCalledTimes(1);
    expect(view.queryByRole('dialog')).toBeNull();
    expect(focused()).toBe('opener');
  });

  it('brings back focus that lands behind the dialog', () => {
    const view = open_page();
    view.getByText('behind').focus();
    expect(focused()).toBe('outer one');
  });

  it('only the later of two open dialogs holds the keyboard, and the earlier takes it back', () => {
    const first_escape = vi.fn();
    function Two() {
      const [second, set_second] = useState(false);
      return (
        <>
          <Dialog name="first" on_escape={first_escape}>
            <button type="button" onClick={() => set_second(true)}>first one</button>
            <button type="button">first two</button>
          </Dialog>
          {second && <Dialog name="second" on_escape={() => set_second(false)} />}
        </>
      );
    }
    render(<Two />);
    expect(focused()).toBe('first one');
    fireEvent.click(document.activeElement!);
    expect(focused()).toBe('second one');
    tab();
    tab();
    tab();
    expect(focused()).toBe('second one');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(first_escape).not.toHaveBeenCalled();
    expect(document.querySelector('[aria-label=second]')).toBeNull();
    expect(focused()).toBe('first one');
    tab();
    expect(focused()).toBe('first two');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(first_escape).toHaveBeenCalledTimes(1);
  });

  it('a dialog that is not open yet holds nothing', () => {
    render(<><button type="button">page</button><Dialog name="later" on_escape={() => {}} options={{ open: false }} /></>);
    const page = document.querySelector('button')!;
    page.focus();
    tab();
    expect(focused()).toBe('page');
  });
});
