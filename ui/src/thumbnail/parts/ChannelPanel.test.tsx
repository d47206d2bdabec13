import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CHANNELS, type ChannelPreset } from '../model/presets';
import { ChannelPanel } from './ChannelPanel';

afterEach(cleanup);

function renderPanel(channels: ChannelPreset[] = DEFAULT_CHANNELS.map((c) => ({ ...c }))) {
  const onChange = vi.fn();
  render(<ChannelPanel channels={channels} onChange={onChange} />);
  return onChange;
}

const dialog = () => within(screen.getByRole('dialog'));
const confirmButton = (name: string) => dialog().getByRole('button', { name }) as HTMLButtonElement;
const type = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });

describe('ChannelPanel', () => {
  it('lists each channel with its size and format line', () => {
    renderPanel([...DEFAULT_CHANNELS, { id: 'j', name: '몰', width: 800, height: 1000, format: 'jpg', quality: 90, enabled: false }]);
    expect(screen.getAllByText('1000×1000, PNG')).toHaveLength(1);
    expect(screen.getByText('800×1000, JPG 90')).toBeTruthy();
    expect((screen.getByRole('checkbox', { name: '몰' }) as HTMLInputElement).checked).toBe(false);
  });

  it('adds a channel: filtered digits, bounds, Enter confirms, appended at the end', () => {
    const onChange = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: '+ 추가' }));
    expect(screen.getByText('채널 추가')).toBeTruthy();
    type(dialog().getAllByRole('textbox')[0], '  새 채널 ');
    const width = dialog().getByPlaceholderText('가로') as HTMLInputElement;
    const height = dialog().getByPlaceholderText('세로') as HTMLInputElement;
    type(width, '0050');
    expect(width.value).toBe('50');
    type(height, '5001');
    expect(confirmButton('추가').disabled).toBe(true);
    fireEvent.keyDown(height, { key: 'Enter' });
    expect(onChange).not.toHaveBeenCalled();
    type(height, '12a3');
    expect(height.value).toBe('123');
    fireEvent.keyDown(height, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledTimes(1);
    const next = onChange.mock.calls[0][0] as ChannelPreset[];
    expect(next.slice(0, 2)).toEqual(DEFAULT_CHANNELS);
    expect(next[2]).toMatchObject({ name: '새 채널', width: 50, height: 123, format: 'png', quality: 100, enabled: true });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the quality field shows only for JPG and is checked only then', () => {
    renderPanel();
    fireEvent.click(screen.getByRole('button', { name: '+ 추가' }));
    type(dialog().getAllByRole('textbox')[0], 'a');
    type(dialog().getByPlaceholderText('가로'), '100');
    type(dialog().getByPlaceholderText('세로'), '100');
    expect(dialog().queryByPlaceholderText('100')).toBeNull();
    fireEvent.click(dialog().getByRole('button', { name: 'JPG' }));
    const quality = dialog().getByPlaceholderText('100');
    type(quality, '0');
    expect(confirmButton('추가').disabled).toBe(true);
    type(quality, '100');
    expect(confirmButton('추가').disabled).toBe(false);
  });

  it('최대 용량: a fixed choice or typed KB, shown in the row and kept when edited', () => {
    const onChange = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: '+ 추가' }));
    type(dialog().getAllByRole('textbox')[0], '오픈마켓');
    type(dialog().getByPlaceholderText('가로'), '1000');
    type(dialog().getByPlaceholderText('세로'), '1000');
    const ceiling = within(dialog().getByRole('group', { name: '최대 용량' }));
    expect(ceiling.getByRole('button', { name: '없음' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(ceiling.getByRole('button', { name: '직접 입력' }));
    const kb = dialog().getByLabelText('최대 용량 (KB)') as HTMLInputElement;
    expect(confirmButton('추가').disabled).toBe(true);
    type(kb, '-15x0');
    expect(kb.value).toBe('150');
    fireEvent.click(confirmButton('추가'));
    const added = (onChange.mock.calls[0][0] as ChannelPreset[])[2];
    expect(added).toMatchObject({ name: '오픈마켓', maxBytes: 150_000 });

    cleanup();
    const edited = renderPanel([{ ...added, format: 'jpg', quality: 90, maxBytes: 2_000_000 }]);
    expect(screen.getByText('1000×1000, JPG 90, 최대 2MB')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '오픈마켓 수정' }));
    expect(within(dialog().getByRole('group', { name: '최대 용량' })).getByRole('button', { name: '2MB' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(within(dialog().getByRole('group', { name: '최대 용량' })).getByRole('button', { name: '없음' }));
    fireEvent.click(confirmButton('저장'));
    expect((edited.mock.calls[0][0] as ChannelPreset[])[0].maxBytes).toBeUndefined();
  });

  it('editing a disabled channel keeps it disabled and in place', () => {
    const list = [{ ...DEFAULT_CHANNELS[0], enabled: false }, { ...DEFAULT_CHANNELS[1] }];
    const onChange = renderPanel(list);
    fireEvent.click(screen.getByRole('button', { name: '쿠팡+스마트스토어 수정' }));
    expect(screen.getByText('채널 수정')).toBeTruthy();
    type(dialog().getAllByRole('textbox')[0], '쿠팡');
    fireEvent.click(confirmButton('저장'));
    expect(onChange).toHaveBeenCalledWith([{ ...list[0], name: '쿠팡' }, list[1]]);
  });

  it('deletes after the confirmation; cancel keeps the list', () => {
    const onChange = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: '자사몰 삭제' }));
    expect(dialog().getByText('자사몰').tagName).toBe('B');
    fireEvent.click(dialog().getByRole('button', { name: '취소' }));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '자사몰 삭제' }));
    fireEvent.click(dialog().getByRole('button', { name: '삭제' }));
    expect(onChange).toHaveBeenCalledWith([DEFAULT_CHANNELS[0]]);
  });

  it('the last channel cannot be deleted but can be unchecked', () => {
    const onChange = renderPanel([{ ...DEFAULT_CHANNELS[0] }]);
    expect((screen.getByRole('button', { name: '쿠팡+스마트스토어 삭제' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: '쿠팡+스마트스토어' }));
    expect(onChange).toHaveBeenCalledWith([{ ...DEFAULT_CHANNELS[0], enabled: false }]);
  });
});
