import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FoundRelease, UpdaterHost } from './updateHost';
import { SKIPPED_VERSION_KEY, type DownloadEvent } from './updateState';
import { CHECK_EVERY_MS, FIRST_CHECK_MS, watchUpdates } from './updateWatcher';
import { UpdateToast } from './UpdateToast';

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Harness({ host }: { host: UpdaterHost }) {
  return <UpdateToast update={watchUpdates(host, sessionStorage)} />;
}

/** A host whose download the test drives step by step. */
function fakeHost(releases: (FoundRelease | null | Error)[]) {
  let emit!: (e: DownloadEvent) => void;
  let finish!: (error?: Error) => void;
  const host: UpdaterHost = {
    check: vi.fn(async () => {
      const next = releases.length > 1 ? releases.shift()! : releases[0];
      if (next instanceof Error) throw next;
      return next;
    }),
    downloadAndInstall: vi.fn(
      (onProgress: (e: DownloadEvent) => void) =>
        new Promise<void>((resolve, reject) => {
          emit = onProgress;
          finish = (error) => (error ? reject(error) : resolve());
        }),
    ),
    relaunch: vi.fn(async () => {}),
  };
  return {
    host,
    emit: (e: DownloadEvent) => act(async () => emit(e)),
    finish: (error?: Error) => act(async () => finish(error)),
  };
}

const release = { version: '0.2.0', currentVersion: '0.1.12' };
const firstCheck = () => act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS));

describe('UpdateToast', () => {
  it('offers, downloads with progress, installs and relaunches', async () => {
    const { host, emit, finish } = fakeHost([release]);
    render(<Harness host={host} />);
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS - 1));
    expect(host.check).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByText('업데이트 하시겠습니까?')).toBeTruthy();
    expect(screen.getByText('새 버전 0.1.12 → 0.2.0')).toBeTruthy();

    fireEvent.click(screen.getByText('지금 업데이트'));
    await act(async () => {});
    expect(screen.getByText('업데이트 내려받는 중')).toBeTruthy();
    expect(screen.getByText('0%')).toBeTruthy();
    await emit({ event: 'Started', contentLength: 200 });
    await emit({ event: 'Progress', chunkLength: 100 });
    expect(screen.getByText('50%')).toBeTruthy();
    await emit({ event: 'Progress', chunkLength: 100 });
    expect(screen.getByText('99%')).toBeTruthy();
    await emit({ event: 'Finished' });
    expect(screen.getByText('100%')).toBeTruthy();
    await finish();
    expect(screen.getByText('설치를 마쳤습니다. 곧 다시 시작합니다')).toBeTruthy();
    expect(host.relaunch).toHaveBeenCalledTimes(1);
  });

  it('shows a failure with its text and retries', async () => {
    const { host, finish } = fakeHost([release]);
    render(<Harness host={host} />);
    await firstCheck();
    fireEvent.click(screen.getByText('지금 업데이트'));
    await finish(new Error('업데이트 파일의 서명이 맞지 않습니다'));
    expect(screen.getByText('업데이트에 실패했습니다')).toBeTruthy();
    expect(screen.getByText('업데이트 파일의 서명이 맞지 않습니다')).toBeTruthy();
    fireEvent.click(screen.getByText('다시 시도'));
    await act(async () => {});
    expect(host.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(screen.getByText('업데이트 내려받는 중')).toBeTruthy();
  });

  it('puts off a dismissed version for the session only', async () => {
    const other = { version: '0.3.0', currentVersion: '0.1.12' };
    const { host } = fakeHost([release, release, other]);
    render(<Harness host={host} />);
    await firstCheck();
    fireEvent.click(screen.getByText('나중에'));
    expect(sessionStorage.getItem(SKIPPED_VERSION_KEY)).toBe('0.2.0');
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(screen.queryByRole('status')).toBeNull(); // the same version again
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(screen.getByText('새 버전 0.1.12 → 0.3.0')).toBeTruthy();
  });

  it('closes with the ✕ button too', async () => {
    const { host } = fakeHost([release]);
    render(<Harness host={host} />);
    await firstCheck();
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('starts no second download when a check finds a release meanwhile', async () => {
    const { host, emit } = fakeHost([release, { version: '0.3.0', currentVersion: '0.1.12' }]);
    render(<Harness host={host} />);
    await firstCheck();
    fireEvent.click(screen.getByText('지금 업데이트'));
    await emit({ event: 'Started', contentLength: null });
    await emit({ event: 'Progress', chunkLength: 5000 });
    expect(screen.getByText('0%')).toBeTruthy(); // unknown length
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(host.check).toHaveBeenCalledTimes(2);
    expect(screen.getByText('업데이트 내려받는 중')).toBeTruthy();
    expect(host.downloadAndInstall).toHaveBeenCalledTimes(1);
  });

  it('keeps a failed check to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { host } = fakeHost([new Error('offline')]);
    render(<Harness host={host} />);
    await firstCheck();
    expect(error).toHaveBeenCalledWith('업데이트 확인 실패:', expect.any(Error));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
