import { describe, expect, it } from 'vitest';
import { IMAGE_EXTENSIONS, PHOTO_EXTENSIONS, baseName, dirName, extensionOf, stemName } from './paths';
import { loadCases } from '../testing/cases';

describe('path operations', () => {
  it.each([
    // path, baseName, stemName, dirName
    ['C:\\Users\\민수\\사진\\a.jpg', 'a.jpg', 'a', 'C:\\Users\\민수\\사진'],
    ['/home/me/photos/b.png', 'b.png', 'b', '/home/me/photos'],
    ['D:\\mixed/sep\\c.webp', 'c.webp', 'c', 'D:\\mixed/sep'],
    ['D:/mixed\\sep/c.webp', 'c.webp', 'c', 'D:/mixed\\sep'],
    ['archive.tar.gz', 'archive.tar.gz', 'archive.tar', ''],
    ['C:\\x\\name.', 'name.', 'name.', 'C:\\x'],
    ['/tmp/.png', '.png', '', '/tmp'],
    ['.bashrc', '.bashrc', '', ''],
    ['bare', 'bare', 'bare', ''],
    ['/root.jpg', 'root.jpg', 'root', ''],
    ['\\root.jpg', 'root.jpg', 'root', ''],
    ['C:\\folder\\', '', '', 'C:\\folder'],
    ['a..b', 'a..b', 'a.', ''],
    ['', '', '', ''],
  ])('%s', (path, base, stem, dir) => {
    expect(baseName(path)).toBe(base);
    expect(stemName(path)).toBe(stem);
    expect(dirName(path)).toBe(dir);
  });

  it.each([
    ['/a/B.JPG', 'jpg'],
    ['/a.b/c', 'b/c'],
    ['noext', ''],
    ['x.GiF', 'gif'],
  ])('extension of %s', (path, ext) => {
    expect(extensionOf(path)).toBe(ext);
  });


  it('offers the same endings as the core, in its order, and photos without gif', () => {
    const table = loadCases<{ extensions: string[]; names: { name: string; picture: boolean }[] }>('image_extensions');
    expect(IMAGE_EXTENSIONS).toEqual(table.extensions);
    expect(PHOTO_EXTENSIONS).toEqual(table.extensions.filter((e) => e !== 'gif'));
    for (const { name, picture } of table.names) expect(IMAGE_EXTENSIONS.includes(extensionOf(name)), name).toBe(picture);
  });
});
