import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ICON_PATHS } from '../theme/icons';
import { palette } from '../theme/palette';
import { Badge } from './Badge';
import { Button, button_look } from './Button';
import { Card } from './Card';
import { Icon } from './Icon';

afterEach(cleanup);

/** happy-dom normalises colours; compare through a scratch element. */
function css_colour(value: string): string {
  const probe = document.createElement('div');
  probe.style.color = value;
  return probe.style.color;
}

describe('Icon', () => {
  it('has the 48 named drawings, all different', () => {
    const names = Object.keys(ICON_PATHS);
    expect(names).toHaveLength(48);
    expect(new Set(Object.values(ICON_PATHS)).size).toBe(48);
  });

  it.each([
    ['gear', 'gear', 'none'],
    ['discord', 'discord', palette.t2],
    ['no-such-icon', 'dash', 'none'],
    ['toString', 'dash', 'none'],
  ])('%s draws %s', (name, drawn, fill) => {
    const { container } = render(<Icon name={name} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-icon')).toBe(drawn);
    expect(svg.getAttribute('fill')).toBe(fill);
    expect(svg.getAttribute('width')).toBe('18');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    if (fill === 'none') {
      expect(svg.getAttribute('stroke-width')).toBe('1.7');
      expect(svg.getAttribute('stroke-linecap')).toBe('round');
      expect(svg.getAttribute('stroke-linejoin')).toBe('round');
    }
  });
});

describe('Button', () => {
  it('draws an unknown variant as def', () => {
    expect(button_look('sparkly')).toBe(button_look('def'));
    expect(button_look('ac')).toEqual({ background: palette.ac, color: '#fff', border: 'none' });
    expect(button_look('outEr').border).toBe(`1px solid ${palette.er}30`);
  });

  it('a disabled button ignores clicks', () => {
    const click = vi.fn();
    const { getByRole, rerender } = render(<Button disabled onClick={click}>Go</Button>);
    fireEvent.click(getByRole('button'));
    expect(click).not.toHaveBeenCalled();
    expect(getByRole('button').style.opacity).toBe('0.35');
    rerender(<Button onClick={click}>Go</Button>);
    fireEvent.click(getByRole('button'));
    expect(click).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['sm', '13'],
    ['md', '15'],
    ['lg', '15'],
  ] as const)('size %s puts a %s px icon before the content', (size, px) => {
    const { getByRole } = render(<Button size={size} icon="sync">Scan</Button>);
    const button = getByRole('button');
    expect(button.firstElementChild?.tagName.toLowerCase()).toBe('svg');
    expect(button.firstElementChild?.getAttribute('width')).toBe(px);
  });
});

describe('Badge', () => {
  it.each([
    [palette.wn, true, '#000'],
    [palette.ac2, true, '#000'],
    [palette.ok, true, '#fff'],
    [palette.ok, false, palette.ok],
  ])('colour %s filled %s has text %s', (colour, filled, text) => {
    const { container } = render(<Badge colour={colour} filled={filled}>x</Badge>);
    expect((container.firstElementChild as HTMLElement).style.color).toBe(css_colour(text));
  });
});

describe('Card', () => {
  it('shows an edge strip only when given a colour, and a pointer only when clickable', () => {
    const { container, rerender } = render(<Card>x</Card>);
    const card = () => container.firstElementChild as HTMLElement;
    expect(card().querySelector('[data-edge]')).toBeNull();
    expect(card().style.cursor).toBe('default');
    rerender(<Card edge={palette.ok} onClick={() => {}}>x</Card>);
    expect(card().querySelector('[data-edge]')).not.toBeNull();
    expect(card().style.cursor).toBe('pointer');
  });
});
